"""Reads the event log calls of one run from Wine's debug output (WINEDEBUG=-all,+eventlog,
fixme+advapi) on standard input, for check-events.sh. Wine has no event log; its ReportEventW
says what it was asked in a fixme line, "(handle,type,category,id,sid,strings,...)", then writes
each insertion string to the eventlog channel in the class the type gives (err for an error,
warn for a warning, trace for information).

Prints one line per registration of the source and one block per event:
  source ProjectTavrel
  event type=0x0001 id=1001 strings=3
    err L"Something bad happened: ..."
"""
import re
import sys

source = re.compile(r':advapi:RegisterEventSourceW \(.*,L"([^"]*)"\)')
report = re.compile(r':advapi:ReportEventW \(([^)]*)\)')
string = re.compile(r':(err|warn|trace):eventlog:ReportEventW (L".*)$')

for line in sys.stdin:
    line = line.rstrip("\r\n")
    if match := source.search(line):
        print(f"source {match.group(1)}")
    elif match := report.search(line):
        fields = match.group(1).split(",")
        print(f"event type={fields[1]} id={int(fields[3], 16)} strings={int(fields[5], 16)}")
    elif match := string.search(line):
        print(f"  {match.group(1)} {match.group(2)}")

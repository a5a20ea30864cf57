"""Prints a Windows program's version resource, read raw on standard input (as `wrestool -x
--raw --type=16 PROGRAM` gives it): the fixed file and product versions, which Explorer's
Properties -> Details shows as numbers, then each string as "Name: value"."""
import struct
import sys

data = sys.stdin.buffer.read()
fixed = data.find(struct.pack("<I", 0xFEEF04BD))
if fixed < 0:
    sys.exit("no fixed version information in the resource")
file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)


def dotted(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


print(f"FILEVERSION: {dotted(file_ms, file_ls)}")
print(f"PRODUCTVERSION: {dotted(product_ms, product_ls)}")


def read_block(offset, end):
    """Walks the nested (length, value length, type, key, value, children) blocks."""
    while offset + 6 <= end:
        length, value_length, is_text = struct.unpack_from("<3H", data, offset)
        if length == 0:
            break
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        if is_text and value_length:
            value = data[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            print(f"{key}: {value}")
            children = value_at + 2 * value_length
        else:
            children = value_at + value_length
        read_block((children + 3) & ~3, offset + length)
        offset = (offset + length + 3) & ~3


read_block(0, len(data))

#include "ShownAnswer.h"

#include "ControlEscape.h"

namespace tavrel {

namespace {

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where to cut so that no character's UTF-8 bytes are split: before the sequence the limit
// falls in. Bytes that are no UTF-8 at all are cut anywhere: at most three are dropped.
std::size_t CutBefore(std::string_view text, std::size_t limit) {
    std::size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && IsContinuation(text[cut])) {
        --cut;
    }
    return IsContinuation(text[cut]) ? limit : cut;
}

}  // namespace

std::string ShownAnswer(std::string_view answer, std::size_t limit) {
    if (answer.size() <= limit) {
        return EscapeControls(answer);
    }
    const std::size_t cut = CutBefore(answer, limit);
    const std::size_t more = answer.size() - cut;
    return EscapeControls(answer.substr(0, cut)) + "\n[... and " + std::to_string(more) +
           (more == 1 ? " byte" : " bytes") + " more, " + std::to_string(answer.size()) +
           " in all: the daily log holds the whole answer]";
}

}  // namespace tavrel

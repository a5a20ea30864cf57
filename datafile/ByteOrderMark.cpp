/*
 * Tells a text's encoding from its leading bytes; the three marks differ in their first byte, so
 * at most one matches.
 */
#include "ByteOrderMark.h"

namespace tavrel {

ByteOrderMark FindByteOrderMark(std::string_view start) {
    if (start.starts_with("\xEF\xBB\xBF")) {
        return {TextEncoding::Utf8, 3};
    }
    if (start.starts_with("\xFF\xFE")) {
        return {TextEncoding::Utf16LittleEndian, 2};
    }
    if (start.starts_with("\xFE\xFF")) {
        return {TextEncoding::Utf16BigEndian, 2};
    }
    // Empty input ends here too: Unmarked with length 0, so nothing is dropped.
    return {};
}

}  // namespace tavrel

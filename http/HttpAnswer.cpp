#include "HttpAnswer.h"

namespace tavrel {

std::string_view PartyWords(Party party) {
    switch (party) {
        case Party::ServerOrProxy:
            return "the server or the proxy";
        case Party::Proxy:
            return "the proxy";
        case Party::Server:
            break;
    }
    return "the server";
}

}  // namespace tavrel

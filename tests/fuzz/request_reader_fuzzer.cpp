// The HTTP request reader on any bytes a client can send, in pieces of any size: it never fails, never
// holds more than its limits allow, keeps its outcome once it has one, and reads the same request
// whether the bytes arrive whole or in the pieces the fuzzer chooses.
#include "fuzz_input.h"
#include "platform/http/request_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace pellora;

namespace {

// Small limits, so that the fuzzer reaches every bound with short inputs.
HttpLimits FuzzLimits()
{
    HttpLimits limits;
    limits.maxRequestLine = 64;
    limits.maxHeaderBlock = 256;
    limits.maxBody = 128;
    return limits;
}

struct Result {
    RequestReader::Outcome outcome;
    std::string status;
    std::string target;
    std::string body;
};

Result Feed(const std::vector<std::string_view>& pieces, bool end)
{
    const HttpLimits limits = FuzzLimits();
    // What the reader may hold: a request line, a header block and a body at their limits, twice over
    // (bare LF line ends are mended into CR LF before the parser sees them, and a string grows in steps).
    const std::size_t mostHeld = 2 * (limits.maxRequestLine + limits.maxHeaderBlock + limits.maxBody + 64);
    RequestReader reader(limits);
    RequestReader::Outcome outcome = RequestReader::Outcome::NeedMore;
    for (const std::string_view piece : pieces) {
        const RequestReader::Outcome next = reader.Read(piece);
        if (outcome != RequestReader::Outcome::NeedMore && next != outcome) std::abort(); // outcomes stay
        outcome = next;
        if (reader.HeldBytes() > mostHeld) std::abort();
    }
    if (end && outcome == RequestReader::Outcome::NeedMore) outcome = reader.ReadEnd();
    if (outcome != reader.Current()) std::abort();

    Result result{outcome, {}, {}, {}};
    if (outcome == RequestReader::Outcome::Refused) {
        result.status = std::string(reader.RefusalStatus());
        if (result.status.empty()) std::abort();
    }
    if (outcome == RequestReader::Outcome::Complete) {
        ReceivedRequest request = reader.TakeRequest();
        result.target = request.line.target;
        result.body = request.message.body();
        if (result.body.size() > limits.maxBody) std::abort();
        if (reader.HeldBytes() != 0) std::abort(); // taking the request releases what was held
    }
    return result;
}

} // namespace

// Input: one byte of piece size (0 means whole), one byte whose low bit says whether the client then
// closes its sending side, then the bytes of the connection.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const auto pieceSize = static_cast<std::size_t>(input.Take<uint8_t>());
    const bool end = (input.Take<uint8_t>() & 1) != 0;
    const std::string_view bytes = input.Rest();

    const Result whole = Feed({bytes}, end);
    if (pieceSize == 0) return 0;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) pieces.push_back(bytes.substr(at, pieceSize));
    // A request is complete, and the same request, however its bytes arrive. Bytes that are no request
    // may be refused at once when they arrive whole, and only once the header block is complete (or
    // too long, or the client gone) when they trickle in: the parser then waits for the block's end
    // before it looks at its fields. So refusals may differ in status and moment, never in kind.
    const Result split = Feed(pieces, end);
    const bool wholeComplete = whole.outcome == RequestReader::Outcome::Complete;
    const bool splitComplete = split.outcome == RequestReader::Outcome::Complete;
    if (wholeComplete != splitComplete) std::abort();
    if (wholeComplete && (split.target != whole.target || split.body != whole.body)) std::abort();
    return 0;
}

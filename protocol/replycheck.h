// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "protocol/dataunit.h"
#include "protocol/frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Whether received bytes answer a request: the station and function it was
// sent to, the byte count a read asked for, the echo a write defines. Plain
// C++ on the codec's bytes, so that the window, a module finder and a program
// without a window all judge a reply the same way.
namespace protocol {

// The length of a normal reply to request: 5 + 2n for a read of n registers,
// 8 for the writes. nullopt when request is not a complete 03, 06 or 10 frame
// with a good CRC: nothing can answer it.
std::optional<std::size_t> ExpectedReplySize(const ByteArray& request);

// How many bytes a reply to request needs, judged from what has arrived, for a
// master that frames by expected length rather than by silence. After the
// function byte it knows an exception from a normal reply, after a read's byte
// count the whole length. The station is not looked at: a frame from another
// station still has a length, and CheckReply says what differs.
struct ReplyNeed {
    enum Status {
        NeedMore,  // length: the fewest bytes in all that can complete a reply
        Complete,  // length: the frame's bytes, at the start of what arrived
        NotAReply, // the function or the byte count cannot begin a reply
    };
    Status status = NotAReply;
    std::size_t length = 0;
};
ReplyNeed NeededReplyLength(const ByteArray& request, const ByteArray& received);

enum class Verdict {
    Accepted,       // length: the reply's bytes; those beyond it are trailing
    Exception,      // the slave refused the request: exceptionCode says why
    Mismatch,       // a frame with a good CRC that does not answer: differs says how
    BadCheck,       // no frame that passes its CRC
    Incomplete,     // fewer bytes than a reply needs; length is the fewest that can do
    UnknownRequest, // the request is not a frame this check knows; nothing answers it
};

// The field a Mismatch found different; expected and got hold its two values.
enum class Differs {
    None,
    Station,   // a reply from another station
    Function,  // another function code
    ByteCount, // a read's byte count is not twice the registers asked
    Length,    // the frame is longer or shorter than its function and count say
    Address,   // a write's echo names another register
    Value,     // a 06 echo carries another value
    Count,     // a 10 echo carries another number of registers
};

struct ReplyCheck {
    Verdict verdict = Verdict::Incomplete;
    std::uint8_t function = 0; // the request's function: tells a read's reply from a write's
    std::size_t received = 0;  // bytes looked at
    // The frame's bytes (Accepted, Exception, Mismatch); for Incomplete the
    // fewest bytes in all that can make a reply.
    std::size_t length = 0;
    std::uint8_t exceptionCode = 0;
    Differs differs = Differs::None;
    std::uint32_t expected = 0;
    std::uint32_t got = 0;
    // A second station the request accepts (Differs::Station only).
    std::optional<std::uint8_t> alsoExpected;
    // Accepted only: the registers a read's reply carries, or those a write's
    // echo confirms. Decoding reads these, never the frame.
    std::optional<DataUnit> registers;

    bool Answers() const { return verdict == Verdict::Accepted; }
    // Whether the bytes hold a frame with a good CRC, one to log as received.
    bool HasFrame() const {
        return verdict == Verdict::Accepted || verdict == Verdict::Exception ||
               verdict == Verdict::Mismatch;
    }
    // A reply that did not come through whole or right, which asking again may
    // mend; an exception is an answer.
    bool Damaged() const {
        return verdict == Verdict::BadCheck || verdict == Verdict::Incomplete ||
               verdict == Verdict::Mismatch;
    }
    // Bytes after the frame: stray bytes that arrived with it.
    std::size_t Trailing() const { return HasFrame() ? received - length : 0; }
};

// Judges received against request. A reply changes fields only when it is
// Accepted: its station is the request's (or alsoStation, the typed station a
// station-00 read-all may be answered by), its function the request's, a
// read's byte count twice the registers asked and its length what that count
// says, a 06 reply the request itself and a 10 reply the request's address and
// count. When received begins with such a frame, that frame is the reply and
// the rest is trailing. A frame with a good CRC that does not answer, at the
// start of received or as the whole of it, is a Mismatch (an exception frame
// from the right station is an Exception): it is still a valid frame to log.
ReplyCheck CheckReply(const ByteArray& request, const ByteArray& received,
                      std::optional<std::uint8_t> alsoStation = std::nullopt);

// Register index of a read's accepted reply; nullopt for any other check, or
// a register the reply does not hold.
std::optional<std::uint16_t> ReadRegister(const ReplyCheck& check, std::size_t index);

} // namespace protocol

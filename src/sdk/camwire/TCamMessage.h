#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One message of the camera protocol (docs/camera-protocol.md): a set of named fields, each a
// byte string. Numbers travel as decimal text. On the wire: "KQCW", the payload length (uint32,
// little-endian, at most MaxPayload), then per field a key length byte, the key, a value length
// (uint32 little-endian) and the value.
class TCamMessage final
{
public:
    static constexpr uint32_t MaxPayload = 8u * 1024u * 1024u;
    static constexpr size_t HeaderSize = 8;

    TCamMessage() = default;
    explicit TCamMessage(const std::string &op) { Set("op", op); }

    TCamMessage &Set(const std::string &key, const std::string &value);
    TCamMessage &Set(const std::string &key, const void *data, size_t size);
    TCamMessage &SetInt(const std::string &key, int64_t value);

    void Erase(const std::string &key) { m_fields.erase(key); }

    bool Has(const std::string &key) const { return m_fields.count(key) != 0; }
    // The bytes of all values (what the message costs beyond its keys).
    size_t Bytes() const;
    const std::string &Get(const std::string &key) const;
    // The field as a number; fallback when missing or not a decimal number.
    int64_t Int(const std::string &key, int64_t fallback = 0) const;
    const std::map<std::string, std::string> &Fields() const { return m_fields; }

    // The whole frame: header and payload.
    std::string Encode() const;
    // Parses a payload (without the header); false for a malformed one.
    static bool Decode(const uint8_t *data, size_t size, TCamMessage *out);
    // Checks a header; the payload length into *size. False for a wrong magic or a length
    // above MaxPayload.
    static bool ParseHeader(const uint8_t *header, uint32_t *size);

private:
    std::map<std::string, std::string> m_fields;
};

// Blocking frame I/O on a connected stream socket.
namespace TCamIo {
enum class TRead {
    Message,   // *message holds it
    Malformed, // a good header with a payload that does not parse: read whole and skipped
    End,       // end of the stream, an error or a bad header: the connection is over
};
// Reads one message.
TRead ReadFrame(int fd, TCamMessage *message);
// Reads one whole message within timeoutMs, however the bytes come; false when it did not
// come complete in time, the stream ended or the message is malformed.
bool ReadWithin(int fd, TCamMessage *message, int timeoutMs);
// Writes a whole buffer (MSG_NOSIGNAL). False on an error.
bool WriteAll(int fd, const std::string &bytes);
// Connects a TCP socket to address:port within timeoutMs; the descriptor or -1.
int Connect(const std::string &address, uint16_t port, int timeoutMs);
// Waits until fd is readable; false on timeout.
bool WaitReadable(int fd, int timeoutMs);
} // namespace TCamIo

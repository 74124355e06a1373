#pragma once

#include <cstdint>
#include <string>

// The cipher rules both camera ends share (docs/camera-protocol.md).
namespace TCamCrypto {

// Enciphers a plate text (at most 14 bytes) into a 16-byte field with the user password:
// key = PBKDF2-HMAC-SHA256(password, "KqLPR plate key", 1000 rounds, 16 bytes); byte 15 is the
// nonce (1..255), the others the text with zero padding, AES-128-CTR with the counter block
// (nonce, 0 x 15). The nonce is the first, from `firstNonce` on, for which none of bytes
// 0..14 is 0. False when the text is too long or no nonce fits.
bool EncipherPlate(const std::string &plate, const std::string &password, uint8_t firstNonce,
                   uint8_t field[16]);
// The reverse; false unless the deciphered bytes are a text followed by zero padding only.
bool DecipherPlate(const uint8_t field[16], const std::string &password, std::string *plate);

// Login proof: lower-case hex of HMAC-SHA256(key = password, data = challenge + user).
std::string LoginProof(const std::string &challenge, const std::string &user,
                       const std::string &password);
// 32 random hex digits.
std::string NewChallenge();
// Constant-time comparison of two texts.
bool SameText(const std::string &a, const std::string &b);

} // namespace TCamCrypto

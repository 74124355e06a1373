/*
 * Derives an AES key from the password to encipher the plate field, and makes the challenge and
 * proof texts of the login. EncipherPlate and DecipherPlate share Key and Ctr, so a change to the
 * salt, the rounds or the counter block must reach both camera ends together. Nothing is kept
 * between calls.
 */
#include "sdk/camwire/TCamCrypto.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

const char Salt[] = "KqLPR plate key";

bool Key(const std::string &password, uint8_t key[16])
{
    // sizeof Salt - 1 leaves the terminating zero out of the salt; counting it would give another
    // key.
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char *>(Salt), sizeof Salt - 1, 1000,
                             EVP_sha256(), 16, key) == 1;
}

// CTR over the first 15 bytes with the counter block (nonce, 0...).
bool Ctr(const uint8_t key[16], uint8_t nonce, const uint8_t in[15], uint8_t out[15])
{
    // The other 15 bytes are zero. The input fits in one AES block, so the counter never steps,
    // and since CTR only XORs a key stream, the same call enciphers and deciphers.
    uint8_t iv[16] = {nonce};
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    const bool ok = context && EVP_EncryptInit_ex(context, EVP_aes_128_ctr(), nullptr, key, iv) == 1 &&
                    EVP_EncryptUpdate(context, out, &length, in, 15) == 1 && length == 15;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

std::string Hex(const uint8_t *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

} // namespace

bool TCamCrypto::EncipherPlate(const std::string &plate, const std::string &password,
                               uint8_t firstNonce, uint8_t field[16])
{
    uint8_t key[16];
    if (plate.size() > 14 || plate.find('\0') != std::string::npos || !Key(password, key))
        return false;
    uint8_t clear[15] = {};
    std::memcpy(clear, plate.data(), plate.size());
    for (int tried = 0; tried < 255; ++tried) {
        // Walks through 1..255 and wraps without giving 0: from 254 the tries are 254, 255, 1. A
        // firstNonce of 0 starts at 255, the added 255 keeping the remainder from going negative.
        const uint8_t nonce = static_cast<uint8_t>(1 + (firstNonce + tried - 1 + 255) % 255);
        if (!Ctr(key, nonce, clear, field))
            return false;
        if (std::memchr(field, 0, 15) == nullptr) {
            field[15] = nonce;
            return true;
        }
    }
    return false;
}

bool TCamCrypto::DecipherPlate(const uint8_t field[16], const std::string &password,
                               std::string *plate)
{
    uint8_t key[16];
    uint8_t clear[16] = {};
    if (field[15] == 0 || !Key(password, key) || !Ctr(key, field[15], field, clear))
        return false;
    const size_t length = strnlen(reinterpret_cast<const char *>(clear), 15);
    // 15 means no padding byte was found, though EncipherPlate takes at most 14 text bytes; 0 is
    // an empty plate, refused here.
    if (length == 0 || length == 15)
        return false;
    for (size_t i = length; i < 15; ++i) {
        if (clear[i] != 0)
            return false;
    }
    plate->assign(reinterpret_cast<const char *>(clear), length);
    return true;
}

std::string TCamCrypto::LoginProof(const std::string &challenge, const std::string &user,
                                   const std::string &password)
{
    const std::string data = challenge + user;
    unsigned char mac[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char *>(data.data()), data.size(), mac, &length);
    return Hex(mac, length);
}

std::string TCamCrypto::NewChallenge()
{
    uint8_t bytes[16] = {};
    RAND_bytes(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

bool TCamCrypto::SameText(const std::string &a, const std::string &b)
{
    // CRYPTO_memcmp reads a.size() bytes from both texts, so the lengths must match first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

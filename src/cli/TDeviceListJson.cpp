/*
 * Builds the JSON text of a device list in one string, with no JSON library. DeviceListJson lays
 * out the objects and their keys and passes each text value to AppendString, which quotes and
 * escapes it. Bytes beyond ASCII are decoded by Utf8At and written again by AppendUtf8, so
 * malformed input cannot make the output invalid UTF-8. No state is kept between calls.
 */
#include "cli/TDeviceListJson.h"

#include "protocol/TDeviceNames.h"

namespace {

// Appends one code point as UTF-8.
void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives C3 A9: the top bits (3) go into the lead byte, the low six (29 hex) into
        // the continuation byte.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and values
// past U+10FFFF are not), 0 when there is none; `c` gets its code point.
std::size_t Utf8At(std::string_view text, std::size_t at, char32_t *c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // C0 and C1 could only begin overlong forms, F5 and above only values past U+10FFFF, and 80 to
    // BF are continuation bytes, so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop reads on, so a sequence cut off by the end of the text is refused
    // without reading past it.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    // The bit pattern alone is not enough: E0 80 AF decodes to 2F, below the least value of 800
    // for three bytes, and ED A0 80 decodes to the surrogate D800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

void AppendString(std::string &out, std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            char32_t point = 0;
            const std::size_t length = Utf8At(text, i, &point);
            AppendUtf8(out, length ? point : 0xFFFD);
            // After a malformed sequence only one byte is skipped, so a valid character right
            // behind it is still found. A text ending in E2 82 therefore yields two U+FFFD, one
            // for each byte.
            i += length ? length : 1;
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

} // namespace

std::string DeviceListJson(const std::vector<TDeviceListEntry> &entries)
{
    std::string out = "[\n";
    bool first = true;
    for (const TDeviceListEntry &entry : entries) {
        const TDeviceRecord &d = entry.device;
        // In the order of the keys, as the document sorts them.
        const std::pair<const char *, std::string> texts[] = {
            {"edition", d.edition},
            {"editionCode", d.editionCode},
            {"editionEn", TDeviceNames::Edition(d.typeCode, d.editionCode, true)},
            {"foundBy", entry.foundBy},
            {"gateway", d.gateway},
            {"ip", d.ipAddress},
            {"laneState", d.laneState},
            {"laneStateCode", d.laneStateCode},
            {"laneStateEn", TDeviceNames::LaneState(d.laneStateCode, true)},
            {"mac", d.macAddress},
            {"mask", d.subnetMask},
            {"port", {}},
            {"typeCode", d.typeCode},
            {"typeName", d.typeName},
            {"typeNameEn", TDeviceNames::TypeName(d.typeCode, true)},
        };
        // The separator is written before each object but the first, so no comma trails the last
        // one; the keys below work the same way.
        out += first ? "    {\n" : ",\n    {\n";
        first = false;
        bool firstKey = true;
        for (const auto &[key, text] : texts) {
            out += firstKey ? "        \"" : ",\n        \"";
            firstKey = false;
            out += key;
            out += "\": ";
            // The empty text paired with this key only holds its place in the key order; the value
            // comes from the record and is written as a number, without quotes.
            if (std::string_view(key) == "port")
                out += std::to_string(d.port);
            else
                AppendString(out, text);
        }
        out += "\n    }";
    }
    // An empty list gives "[" and "]" on two lines, with no blank line between them.
    out += first ? "]\n" : "\n]\n";
    return out;
}

#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Run again after changing it (python3 fuzz/make_seeds.py); the files are kept in the repository.
Seeds are small on purpose: real files of the tests' fixtures, the damaged and hostile cases
the readers and parsers must survive (cut, bit flips, repeat counts, relationships to one
part, escapes, bombs), and hand-made protocol frames and messages.
"""
import io
import os
import shutil
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "whitelist")
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


# ---------------------------------------------------------------- display protocol frames

def crc16(data):
    table = []
    for i in range(256):
        r = i << 8
        for _ in range(8):
            r = ((r << 1) ^ 0x8005) if r & 0x8000 else (r << 1)
        table.append(r & 0xFFFF)
    crc = 0
    for b in data:
        crc = (table[((crc >> 8) ^ b) & 0xFF] ^ (crc << 8)) & 0xFFFF
    return crc


def frame(seq, control, command, payload):
    body = bytes([control, command]) + struct.pack(">H", len(payload)) + payload
    return b"\xAA\x55" + bytes([seq]) + body + struct.pack(">H", crc16(body)) + b"\xAF"


device_info = (b"\x00\x00\x03" + bytes([192, 168, 40, 15]) + bytes([255, 255, 255, 0]) +
               bytes([192, 168, 40, 1]) + bytes.fromhex("001A2B3C4D5E") + b"\x13\x88\x02" +
               b"\x00\x01\x00\x02")
info_frame = frame(1, 0x00, 0xFF, device_info)
qr_frame = frame(2, 0x80, 0x52, "京A12345 停车费 5元".encode("gbk"))
ack = frame(3, 0x40, 0x02, b"\x00")
card_reply = frame(4, 0x00, 0xD8, b"\x01\x00\x00\x05")
SEP = b"\xFE\xFE\xFE"

put("fuzz_frame", "device_info", info_frame)
put("fuzz_frame", "two_frames_one_datagram", qr_frame + ack)
put("fuzz_frame", "split_over_datagrams", info_frame[:9] + SEP + info_frame[9:] + SEP + ack)
put("fuzz_frame", "noise_bad_crc_bad_tail", b"\x01\x02" + ack[:-3] + b"\x00\x00\xAF" + ack[:-1] + b"\xAE" + card_reply)
put("fuzz_frame", "cut_short", info_frame[:-4])
put("fuzz_frame", "length_past_end", b"\xAA\x55\x01\x00\xFF\xFF\xFF\x00\xAF")
put("fuzz_frame", "frame_text", info_frame.hex().upper())

peer = bytes([192, 168, 40, 15])
put("fuzz_device_reply", "device_info", peer + info_frame)
put("fuzz_device_reply", "device_info_payload", peer + device_info)
put("fuzz_device_reply", "query_failed", peer + frame(1, 0x00, 0xFF, b"\x00\x01"))
put("fuzz_device_reply", "short", peer + frame(1, 0x00, 0xFF, device_info[:12]))
put("fuzz_device_reply", "broadcast_address", peer + frame(1, 0x00, 0xFF, device_info[:3] + b"\xFF" * 4 + device_info[7:]))
put("fuzz_device_reply", "port_zero", peer + frame(1, 0x00, 0xFF, device_info[:21] + b"\x00\x00" + device_info[23:]))
put("fuzz_device_reply", "qr_code", peer + qr_frame)
put("fuzz_device_reply", "card_reply", peer + card_reply)

# ---------------------------------------------------------------- advertising board

def upload_header(seq, name, size, md5="0123456789abcdef0123456789abcdef"):
    name_gbk = name.encode("gbk")
    h = bytes([0xAA, 0x55, seq, 0x04, 0xD9, 0x00, 0x76, 0x01, len(name_gbk)]) + name_gbk
    h += struct.pack("<I", size) + md5.encode()
    return (h + b"\x00" * 128)[:128]


volume_reply = b"\xAA\x55\x07\x00\xD2\x00\x01\x02\x00\x00\xAF"
put("fuzz_adv", "volume_reply_split", b"\x03" + volume_reply + volume_reply[:4])
put("fuzz_adv", "upload_header", b"\x00" + upload_header(5, "广告.mp4", 123456))
put("fuzz_adv", "upload_header_long_name", b"\x00" + upload_header(5, "x" * 100, 1))
put("fuzz_adv", "picture_head", b"\x01" + b"\xAA\x55\x01\x80\xDA\x01\x00\x10\x00\x00" + b"\xFF\xD8" + b"\x00\x00\xAF")

# ---------------------------------------------------------------- camera protocol

def cam_payload(fields):
    out = b""
    for key, value in fields:
        if isinstance(value, int):
            value = str(value)
        if isinstance(value, str):
            value = value.encode("utf-8")
        out += bytes([len(key)]) + key.encode() + struct.pack("<I", len(value)) + value
    return out


def cam_frame(fields):
    payload = cam_payload(fields)
    return b"KQCW" + struct.pack("<I", len(payload)) + payload


hello = cam_frame([("ev", "hello"), ("family", "kq"), ("model", 7), ("challenge", "0123456789abcdef")])
plate = cam_frame([("ev", "plate"), ("plate", "京A12345".encode("gbk")), ("colour", 1), ("kind", 1),
                   ("id", 3), ("year", 2026), ("month", 1), ("day", 2), ("full", b"\xFF\xD8\xFF\xD9"),
                   ("ip", "127.0.0.21")])
found = cam_payload([("op", "found"), ("model", 7), ("ip", "10.0.0.6"), ("port", 80), ("port2", 554),
                     ("idlo", 1), ("idhi", 2)])
put("fuzz_cam_client", "found_payload", found)
put("fuzz_cam_client", "found_hostile", cam_payload([("op", "found"), ("ip", "../../etc\x1b[2J"), ("port", 70000)]))
put("fuzz_cam_client", "stream_hello_plate", hello + plate)
put("fuzz_cam_client", "header_8mib_cut", b"KQCW" + struct.pack("<I", 8 * 1024 * 1024) + b"\x02op")
put("fuzz_cam_client", "value_length_past_end", b"KQCW" + struct.pack("<I", 9) + b"\x02op" + struct.pack("<I", 1000))
put("fuzz_cam_client", "bad_magic", b"KQCX" + struct.pack("<I", 0))

def req(seq, op, *fields):
    return cam_frame([("op", op), ("seq", seq)] + list(fields))

# First byte even: the target logs in first; odd: it does not.
put("fuzz_cam_sim", "requests_after_login", b"\x00" + req(2, "ping") + req(3, "get", ("name", "osd")) +
    req(4, "subscribe", ("what", "plate"), ("on", 1)) + req(5, "trigger") +
    req(6, "serial", ("port", 0), ("data", b"\xAA\x55\x01\x00\xFF\x00\x01\x00\x00\x00\xAF")) +
    req(7, "reccount", ("start", ""), ("end", ""), ("filter", "")) +
    req(8, "records", ("first", 0), ("last", 2000000000)))
put("fuzz_cam_sim", "set_and_white_list", b"\x00" + req(2, "set", ("name", "osd"), ("value", b"\x00" * 72)) +
    req(3, "set", ("name", "clock"), ("value", b"\x01" * 3)) + req(4, "wladd", ("record", b"\x00" * 416)))
put("fuzz_cam_sim", "before_login", b"\x01" + req(1, "ping") + req(2, "login", ("user", "admin"), ("proof", "")))
put("fuzz_cam_sim", "malformed_then_ping", b"\x00" + b"KQCW" + struct.pack("<I", 9) + b"\x02op" +
    struct.pack("<I", 1000) + req(9, "ping"))
put("fuzz_cam_sim", "bad_header", b"\x00" + b"KQCW" + struct.pack("<I", 0xFFFFFFFF))

# ---------------------------------------------------------------- JPEG

def tiny_jpeg():
    # An 8x8 grey baseline JPEG (one DC-only block), made by hand.
    soi = b"\xFF\xD8"
    dqt = b"\xFF\xDB\x00\x43\x00" + bytes([1] * 64)
    sof = b"\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00"
    dht_dc = b"\xFF\xC4\x00\x14\x00" + bytes([1] + [0] * 15) + b"\x00"
    dht_ac = b"\xFF\xC4\x00\x14\x10" + bytes([1] + [0] * 15) + b"\x00"
    sos = b"\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"
    data = b"\x00\x3F"  # DC diff category 0, then EOB (AC symbol 0x00)
    return soi + dqt + sof + dht_dc + dht_ac + sos + data + b"\xFF\xD9"


jpeg = tiny_jpeg()
put("fuzz_jpeg", "grey_8x8", jpeg + b"\x00")
put("fuzz_jpeg", "grey_8x8_reduced", jpeg + b"\x03")
put("fuzz_jpeg", "cut", jpeg[:len(jpeg) // 2])
put("fuzz_jpeg", "huge_size", jpeg.replace(b"\x00\x08\x00\x08\x01", b"\xFF\xF0\xFF\xF0\x01") + b"\x01")
put("fuzz_jpeg", "progressive_marker", jpeg.replace(b"\xFF\xC0", b"\xFF\xC2") + b"\x02")

# ---------------------------------------------------------------- sheets

def zip_bytes(members, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for name, data in members:
            z.writestr(name, data)
    return buffer.getvalue()


def flip(data, at):
    data = bytearray(data)
    data[at] ^= 0x10
    return bytes(data)


CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')
RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
WB = ('<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
      '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')


def wb_rels(count):
    rels = "".join(
        f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        f'{"worksheet" if i == 0 else "styles"}" Target="{"worksheets/sheet1.xml" if i == 0 else "styles.xml"}"/>'
        for i in range(count))
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + rels + '<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')


SHEET = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>44000.5</v></c><c r="C1" t="inlineStr"><is><t>2030-01-01</t></is></c></row>'
         '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="str"><f>A1</f><v>x</v></c><c r="C2" t="b"><v>1</v></c></row>'
         '</sheetData></worksheet>')
SST = ('<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
       '<si><t>京A12345_x000D_</t></si><si><r><t>粤B</t></r><r><t>54321</t></r><rPh><t>x</t></rPh></si></sst>')
STYLES = ('<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>'
          '<cellXfs count="1"><xf numFmtId="164"/></cellXfs></styleSheet>')


def xlsx(rels=2, sst=SST, sheet=SHEET):
    return zip_bytes([("[Content_Types].xml", CT), ("_rels/.rels", RELS), ("xl/workbook.xml", WB),
                      ("xl/_rels/workbook.xml.rels", wb_rels(rels)), ("xl/worksheets/sheet1.xml", sheet),
                      ("xl/sharedStrings.xml", sst), ("xl/styles.xml", STYLES)])


small_xlsx = xlsx()
for target in ("fuzz_xlsx", "fuzz_zip"):
    put(target, "plates.xlsx", fixture("plates.xlsx"))
    put(target, "small.xlsx", small_xlsx)
put("fuzz_xlsx", "corrupt.xlsx", fixture("corrupt.xlsx"))
put("fuzz_xlsx", "many_relationships_to_one_part.xlsx", xlsx(rels=200))
put("fuzz_xlsx", "many_tiny_shared_strings.xlsx",
    xlsx(sst='<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
         + "<si><t/></si>" * 3000 + "</sst>"))
put("fuzz_xlsx", "bit_flip.xlsx", flip(small_xlsx, 200))
put("fuzz_xlsx", "doctype.xlsx", xlsx(sheet='<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa">]><worksheet/>'))
put("fuzz_xlsx", "missing_shared_string.xlsx", xlsx(sst='<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>'))

MANIFEST = ('<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
            '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/></manifest:manifest>')


def ods(rows):
    content = ('<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
               '<office:body><office:spreadsheet><table:table table:name="S">' + rows +
               '</table:table></office:spreadsheet></office:body></office:document-content>')
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", MANIFEST, zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


ROW = ('<table:table-row><table:table-cell office:value-type="string"><text:p>京A12345</text:p></table:table-cell>'
       '<table:table-cell office:value-type="date" office:date-value="2026-01-02T03:04:05"/>'
       '<table:table-cell office:value-type="float" office:value="1234567890123456"/></table:table-row>')
small_ods = ods(ROW)
for target in ("fuzz_ods", "fuzz_zip"):
    put(target, "plates.ods", fixture("plates.ods"))
    put(target, "small.ods", small_ods)
put("fuzz_ods", "header_only.ods", fixture("header_only.ods"))
put("fuzz_ods", "space_repeat.ods", ods('<table:table-row><table:table-cell><text:p>A<text:s text:c="100000"/>B</text:p>'
                                        '</table:table-cell></table:table-row>'))
put("fuzz_ods", "repeated_rows_and_cells.ods",
    ods('<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384">'
        '<text:p>x</text:p></table:table-cell></table:table-row>' + ROW))
put("fuzz_ods", "bit_flip.ods", flip(small_ods, len(small_ods) // 2))
put("fuzz_ods", "cut.ods", small_ods[:len(small_ods) * 2 // 3])

# Zip structure cases.
stored = zip_bytes([("a", b"x" * 100)], zipfile.ZIP_STORED)
put("fuzz_zip", "stored.zip", stored)
bomb = zip_bytes([("a.xml", b"<a>" + b" " * 2_000_000 + b"</a>")])
put("fuzz_zip", "deflate_bomb.zip", bomb)
lying = bytearray(stored)
eocd = lying.rfind(b"PK\x05\x06")
cd = struct.unpack_from("<I", lying, eocd + 16)[0]
struct.pack_into("<I", lying, cd + 24, 0x7FFFFFFF)  # the directory announces a huge member
put("fuzz_zip", "announces_huge_member.zip", bytes(lying))
put("fuzz_zip", "eocd_only.zip", b"PK\x05\x06" + b"\x00" * 18)
put("fuzz_zip", "cut.zip", small_xlsx[:len(small_xlsx) - 30])

# CSV.
put("fuzz_csv", "plates_utf8_bom.csv", fixture("plates_utf8_bom.csv"))
put("fuzz_csv", "plates_gbk_semicolon.csv", fixture("plates_gbk_semicolon.csv"))
put("fuzz_csv", "quoted_tab.csv", fixture("quoted_tab.csv"))
put("fuzz_csv", "utf16_bom.csv", "\ufeff京A12345,2026-01-01,2027-01-01\r\n".encode("utf-16-le"))
put("fuzz_csv", "blank_lines.csv", b"\n" * 2000 + "京A1,1,2\n".encode())
put("fuzz_csv", "open_quote.csv", b'"abc,def\n"x""y",1\n"')
put("fuzz_csv", "stray_bytes.csv", "京A12345".encode() + b"\xC3\x28\xE4\xB8,1,2\n")

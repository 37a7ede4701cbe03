#!/usr/bin/env python3
"""Makes codec_vector.json, the golden vector of the operator API's body codec.

Written from the layer table alone, with the standard library: the compact JSON
text of a parameter dictionary, its Base64 with CR LF after every 64
characters, each character's UTF-16 code unit plus the code unit of the test
alphabet's entry at its position modulo 64, the numbers joined by "_" between
"x" and "y". A request breaks its Base64 into lines; a reply has none. The
test decodes gzip(reply) and re-encodes the dictionary against request; it
compares framed texts, since gzip bytes differ between zlib builds.

Run: python3 make_codec_vector.py > codec_vector.json
"""

import base64
import json

# 64 entries of one UTF-16 code unit each; some beyond ASCII, so the sums are
# of code units, not of bytes.
ALPHABET = "QwErTyUiOpAsDfGhJkLzXcVbNm0123456789qWeRtYuIoPaSdFgHjKlZ中文测试éü-_"
assert len(ALPHABET) == 64 and all(ord(c) < 0x10000 for c in ALPHABET)

PARAMETERS = {
    "z": "player_01",
    "b": "pa&ss=word",
    "c": "3",
    "d": "1024",
    "e": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "f": "8801",
    "x": "app-77",
    "h": "12.0",
    "note": "中文 text with enough length to need three lines of Base64",
    "n": 42,
}


def frame(base64_text):
    numbers = [str(ord(c) + ord(ALPHABET[i % 64])) for i, c in enumerate(base64_text)]
    return "x" + "_".join(numbers) + "y"


def main():
    text = json.dumps(PARAMETERS, ensure_ascii=False, separators=(",", ":"))
    plain = base64.b64encode(text.encode("utf-8")).decode("ascii")
    lines = "\r\n".join(plain[i:i + 64] for i in range(0, len(plain), 64))
    vector = {"alphabet": ALPHABET, "json": text, "request": frame(lines), "reply": frame(plain)}
    print(json.dumps(vector, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()

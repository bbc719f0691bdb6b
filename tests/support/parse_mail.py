#!/usr/bin/python3
"""Prints a received message, as Python's email package reads it, as JSON.

    parse_mail.py MESSAGE.eml

Output object:
  headers         [[name, value decoded], ...] in order
  subject, date, message_id, mime_version   decoded header values ("" when absent)
  from_name, from_address                   of the first From mailbox
  to                                        [address, ...]
  content_type    of the whole message
  defects         texts of the defects the parser found, in any part
  max_line_length longest line in bytes, without its line end
  bare_line_ends  true when some CR or LF does not belong to a CR LF pair
  eight_bit       true when some byte is not 7-bit
  parts           every leaf part in order: content_type, charset, filename,
                  disposition ("attachment", "inline" or ""), transfer_encoding,
                  payload_base64 (the decoded bytes), text (decoded, text/*
                  parts only, else null)
"""

import base64
import json
import re
import sys
from email import policy
from email.parser import BytesParser


def main():
    raw = open(sys.argv[1], "rb").read()
    msg = BytesParser(policy=policy.default).parsebytes(raw)

    lines = raw.split(b"\r\n")
    result = {
        "headers": [[name, str(value)] for name, value in msg.items()],
        "subject": str(msg.get("Subject", "")),
        "date": str(msg.get("Date", "")),
        "message_id": str(msg.get("Message-ID", "")),
        "mime_version": str(msg.get("MIME-Version", "")),
        "from_name": "",
        "from_address": "",
        "to": [],
        "content_type": msg.get_content_type(),
        "defects": [],
        "max_line_length": max(len(line) for line in lines),
        "bare_line_ends": bool(re.search(rb"\r(?!\n)|(?<!\r)\n", raw)),
        "eight_bit": any(b >= 0x80 for b in raw),
        "parts": [],
    }
    if msg.get("From") is not None and msg["From"].addresses:
        sender = msg["From"].addresses[0]
        result["from_name"] = sender.display_name
        result["from_address"] = sender.addr_spec
    if msg.get("To") is not None:
        result["to"] = [a.addr_spec for a in msg["To"].addresses]

    for part in msg.walk():
        result["defects"].extend(type(d).__name__ + ": " + str(d) for d in part.defects)
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        is_text = part.get_content_maintype() == "text"
        result["parts"].append({
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset() or "",
            "filename": part.get_filename() or "",
            "disposition": part.get_content_disposition() or "",
            "transfer_encoding": part.get("Content-Transfer-Encoding", "").lower(),
            "payload_base64": base64.b64encode(payload).decode("ascii"),
            "text": part.get_content() if is_text else None,
        })
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Strangers holding a receiver's connections, for bench/hostile.sh.

  slow PORT SOURCE COUNT SECONDS   COUNT TLS connections from SOURCE (any 127.x.y.z), each sending
                                   an unauthenticated POST /v1/pair body one byte every 20 s,
                                   reconnecting whenever the receiver closes one, for SECONDS.
  big PORT SOURCE COUNT            COUNT connections at once, each sending a near-1 MiB pairing
                                   body as fast as it can; prints how many got an answer.
"""
import asyncio
import ssl
import sys
import time

HEAD = "POST /v1/pair HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n"


def context():
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


async def open_from(port, source):
    return await asyncio.wait_for(
        asyncio.open_connection("127.0.0.1", port, ssl=context(), local_addr=(source, 0)), 10)


async def slow_one(port, source, until, counts):
    while time.monotonic() < until:
        try:
            reader, writer = await open_from(port, source)
            counts["opened"] += 1
            writer.write(HEAD.format(1000).encode())
            while time.monotonic() < until:
                writer.write(b"x")
                await writer.drain()
                try:
                    if await asyncio.wait_for(reader.read(1), 20) == b"":
                        break
                    break  # answered: the receiver gave up on us
                except asyncio.TimeoutError:
                    pass
            writer.close()
        except (OSError, asyncio.TimeoutError, ssl.SSLError):
            counts["refused"] += 1
            await asyncio.sleep(0.2)


async def big_one(port, source, counts):
    body = b'{"secret":"' + b"s" * (1024 * 1024 - 200) + b'","device":{"id":"x","name":"x","platform":"x"}}'
    try:
        reader, writer = await open_from(port, source)
        writer.write(HEAD.format(len(body)).encode())
        writer.write(body)
        await writer.drain()
        if await asyncio.wait_for(reader.read(12), 30):
            counts["answered"] += 1
        writer.close()
    except (OSError, asyncio.TimeoutError, ssl.SSLError):
        counts["refused"] += 1


async def main(argv):
    mode, port, source, count = argv[0], int(argv[1]), argv[2], int(argv[3])
    counts = {"opened": 0, "refused": 0, "answered": 0}
    if mode == "slow":
        until = time.monotonic() + float(argv[4])
        await asyncio.gather(*(slow_one(port, source, until, counts) for _ in range(count)))
    else:
        await asyncio.gather(*(big_one(port, source, counts) for _ in range(count)))
    print(" ".join(f"{k}={v}" for k, v in counts.items()), flush=True)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1:]))

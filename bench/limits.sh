#!/usr/bin/env bash
# What this CPU can do at best, one core, 16 KiB blocks (a TLS record): AES-GCM as TLS uses it,
# and SHA-256 as every upload computes it.
set -euo pipefail
for algorithm in aes-128-gcm aes-256-gcm sha256; do
  rate=$(openssl speed -elapsed -seconds 2 -bytes 16384 -evp "$algorithm" 2>/dev/null |
    awk 'END { v = $NF; sub(/k$/, "", v); printf "%.0f", v * 1000 / 1e6 }')
  echo "| openssl speed -evp $algorithm, 16 KiB blocks, one core (MB/s) | $rate | | | |"
done

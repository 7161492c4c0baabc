#!/bin/sh
# Signs a release of the program for the self-update check.
#
# The program takes a downloaded program file only when the file beside it, named like it with
# ".sig" added, holds a valid Ed25519 signature (64 raw bytes) by the key whose public half was
# built into the program, and only when its version is newer than the running program's (the
# four parts compared as numbers): a signed older release is never offered, so every release
# needs a higher version. The private key never enters the repository: keep it offline, e.g. on
# the release manager's encrypted storage.
#
#   Make a key pair once (outside the repository):
#     openssl genpkey -algorithm ed25519 -out /secure/place/korvi-release.pem
#     chmod 600 /secure/place/korvi-release.pem
#   Print the public key for the build setting:
#     tools/sign_release.sh --public-key /secure/place/korvi-release.pem
#     cmake -DKORVI_UPDATE_HOST=download.example.org -DKORVI_UPDATE_PUBLIC_KEY=<64 hex digits> ...
#   Sign a release file (writes FILE.sig) and upload both files to the download folder
#   /nedlasting/programvare/ of the host:
#     tools/sign_release.sh /secure/place/korvi-release.pem KorviImport.exe
#
# Needs OpenSSL 3 (openssl pkeyutl -rawin).
set -eu

usage() {
    echo "usage: $0 PRIVATE_KEY.pem FILE        writes FILE.sig" >&2
    echo "       $0 --public-key PRIVATE_KEY.pem  prints the public key as 64 hex digits" >&2
    exit 2
}

# Refuses a key that lies inside a git work tree: it would be one "git add" from being published.
refuse_key_in_repository() {
    key_dir=$(cd "$(dirname "$1")" && pwd)
    if git -C "$key_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "$0: the private key $1 lies inside a git work tree; keep it outside any repository" >&2
        exit 1
    fi
}

[ $# -eq 2 ] || usage

if [ "$1" = "--public-key" ]; then
    key=$2
    [ -r "$key" ] || { echo "$0: cannot read $key" >&2; exit 1; }
    refuse_key_in_repository "$key"
    # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
    openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
    echo
    exit 0
fi

key=$1
file=$2
[ -r "$key" ] || { echo "$0: cannot read $key" >&2; exit 1; }
[ -f "$file" ] || { echo "$0: no such file: $file" >&2; exit 1; }
refuse_key_in_repository "$key"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$file" -out "$file.sig"
# Check the signature with the public half before anyone uploads it.
public=$(mktemp)
trap 'rm -f "$public"' EXIT
openssl pkey -in "$key" -pubout -out "$public"
openssl pkeyutl -verify -pubin -inkey "$public" -rawin -in "$file" -sigfile "$file.sig" >/dev/null
echo "signed $file -> $file.sig"

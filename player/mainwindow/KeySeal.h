// Secrets at rest (decryption keys, camera passwords): sealed with AES-256-GCM under a per-user
// 32-byte key that lives in UserConfigFolder() with mode 0600 and is made with a CSPRNG the first
// time a value is sealed. A key file that is there but unusable (wrong size, unreadable, not a
// regular file of this user) is renamed aside to "SealKey.bin.unusable-<UTC time>", never deleted,
// and a new key takes its place; values are opened with the key file's key or a retired one.
// Stored text: the prefix "ostrana-key-v1:" followed by base64(nonce 12 | ciphertext | tag 16).
#pragma once

#include <QString>

namespace KeySeal {

// True when strStored has the form of a sealed value (whether or not this user can open it).
// A plain key has at most 16 characters, a sealed value never does.
bool IsSealed(const QString& strStored);

// The sealed text of strPlainKey; an empty key stays empty, and so does a value already sealed (it
// is returned as it stands, never sealed twice). On any failure the result is empty: a secret is
// never handed back in clear for storing.
QString Seal(const QString& strPlainKey);

// The key behind a stored value: a sealed value opened with this user's key, any other text as
// it stands (a key written by hand). A sealed value that cannot be opened (another user's key,
// altered text, no key file) gives an empty key, so the user is asked again, and sets
// *pbUnopened: the caller keeps the stored text as it was.
QString Open(const QString& strStored, bool* pbUnopened = nullptr);

// A URL to store: its password (the text between "user:" and "@") sealed and percent-encoded; a
// URL without a password as it stands. A password that cannot be sealed is left out of the URL
// rather than stored in clear.
QString SealUrl(const QString& strUrl);

// The URL behind a stored one: a sealed password opened. A password this account cannot open
// leaves the URL exactly as stored and sets *pbUnopened.
QString OpenUrl(const QString& strStored, bool* pbUnopened = nullptr);

// Path of this user's sealing key.
QString KeyFilePath();

} // namespace KeySeal

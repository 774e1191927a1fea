// Decryption keys at rest: sealed with AES-256-GCM under a per-user 32-byte key that lives in
// UserConfigFolder() with mode 0600 and is made with a CSPRNG the first time a key is sealed.
// Stored text: the prefix "ostrana-key-v1:" followed by base64(nonce 12 | ciphertext | tag 16).
#pragma once

#include <QString>

namespace KeySeal {

// True when strStored has the form of a sealed value (whether or not this user can open it).
// A plain key has at most 16 characters, a sealed value never does.
bool IsSealed(const QString& strStored);

// The sealed text of strPlainKey; an empty key stays empty. On any failure the result is empty:
// a key is never handed back in clear for storing.
QString Seal(const QString& strPlainKey);

// The key behind a stored value: a sealed value opened with this user's key, any other text as
// it stands (a key written by hand). A sealed value that cannot be opened (another user's key,
// altered text, no key file) gives an empty key, so the user is asked again.
QString Open(const QString& strStored);

// Path of this user's sealing key.
QString KeyFilePath();

}  // namespace KeySeal

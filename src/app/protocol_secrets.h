#pragma once

class ViewerConfig;

// Hands the first-generation cipher key and chaining value from the settings to the cipher.
// Both are hex texts in the settings file's group "security" ("v1_cipher_key", 64 digits;
// "v1_cipher_chaining_value", 32 digits), absent by default: the program ships no key, and commands
// that need one refuse until an operator configures it. A value of the wrong length or with non-hex
// digits is ignored with a warning that never shows the value. Returns true when a key was set.
bool ApplyProtocolSecrets(const ViewerConfig& config);

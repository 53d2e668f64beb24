// The Blowfish obscurer: Blowfish in 64-bit cipher-feedback mode under a key and an
// initialisation vector built into the program, texts written as Base64.
//
// The key ships inside the program, so anyone with the program can reveal what it obscured:
// this hides texts from a casual look and nothing more. Never use it for passwords, tokens or
// any other secret.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "enterprise/serialize/obscurer.h"

namespace Serialization {

struct BlowfishObscurerSettings {
    std::vector<unsigned char> key;  // 1 to 72 bytes
    std::array<unsigned char, 8> iv;
};

// The built-in key (16 letters and digits and their terminating zero) and vector. Texts
// obscured under one setting are revealed only under the same one.
BlowfishObscurerSettings DefaultBlowfishObscurerSettings();

std::unique_ptr<Obscurer> CreateBlowfishObscurer(
    const BlowfishObscurerSettings& settings = DefaultBlowfishObscurerSettings());

// Runs Blowfish CFB64 over `data` with a fresh copy of the vector, so every call restarts the
// key stream. A zero length, or a key outside 1 to 72 bytes (reported), gives an empty result.
std::vector<unsigned char> BlowfishCfbTransform(const BlowfishObscurerSettings& settings,
                                                const unsigned char* data, size_t length,
                                                bool encrypt);

}  // namespace Serialization

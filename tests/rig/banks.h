// Library images for tests: valid dumps with chosen names, and their bytes for files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/library.h"

namespace talvo::rig {

// A fresh library whose patch n is named name(n).
BankImage NamedBank(const std::function<std::string(int)>& name);
// Patch n named "PATCH" + two digits: "PATCH00" ...
BankImage NumberedBank();
std::vector<std::uint8_t> Bytes(const BankImage& bank);
std::string NameOf(const PatchName& name);

}  // namespace talvo::rig

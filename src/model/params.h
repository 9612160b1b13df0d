// Interim declaration; the parameter tables replace this header.
#pragma once
#include "model/library.h"
namespace talvo {
void InitParamTables(PatchValueTable& values);
}

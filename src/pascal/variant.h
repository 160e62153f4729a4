#pragma once

// Variants: an immutable, reference-counted (type code, value) pair in a managed cell.
// A nil cell is Unassigned, so fresh variables and record fields need no set-up.

#include "pascal/rt.h"

namespace vgc::pascal {

struct VM;

// The type codes scripts see through VarType and the varXxx constants.
enum VarCode : uint16_t {
    vcEmpty = 0, vcNull = 1, vcSmallint = 2, vcInteger = 3, vcSingle = 4, vcDouble = 5, vcCurrency = 6,
    vcDate = 7, vcBoolean = 11, vcShortInt = 16, vcByte = 17, vcWord = 18, vcLongWord = 19, vcInt64 = 20,
    vcString = 0x100,
};

struct VarRep
{
    int32_t rc;
    uint8_t kind; // HK_VAR
    uint16_t vt;
    Cell v;       // a string value is owned
};

VarRep *varMakeInt(int64_t v, uint16_t vt = vcInteger);
VarRep *varMakeReal(double v, uint16_t vt = vcDouble);
VarRep *varMakeBool(bool v);
VarRep *varMakeStr(std::string_view v);
VarRep *varMakeNull();
inline uint16_t varCode(const VarRep *v) { return v ? v->vt : uint16_t(vcEmpty); }
inline bool isIntCode(uint16_t vt)
{
    switch (vt) {
    case vcSmallint: case vcInteger: case vcShortInt: case vcByte: case vcWord: case vcLongWord: case vcInt64:
        return true;
    default:
        return false;
    }
}
inline bool isRealCode(uint16_t vt) { return vt == vcSingle || vt == vcDouble || vt == vcCurrency || vt == vcDate; }

// Conversions with Delphi's rules; a conversion that cannot be made raises a script error.
int64_t varToInt(const VarRep *v);
double varToReal(const VarRep *v);
bool varToBool(const VarRep *v);
std::string varToStr(VM &vm, const VarRep *v);
// The same without raising, for the host's view of a value: false when it cannot convert.
bool varTryText(const VarRep *v, std::string &out);
bool varTryReal(const VarRep *v, double &out);

class Compiler;
void registerVariantRoutines(Compiler &c);

} // namespace vgc::pascal

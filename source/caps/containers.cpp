#include "caps/containers.h"

namespace {

const double fix32Scale = 65536.0;
const int fix32FracBits = 16;
const TW_UINT32 fix32FracMask = 0xFFFF;

} // namespace

TW_FIX32 FloatToFix32(float value)
{
    // Rounds by adding one half before truncating toward zero, as TWAIN
    // applications expect; negative values therefore keep a Frac of 1.
    TW_INT32 scaled = static_cast<TW_INT32>(value * fix32Scale + 0.5);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(scaled >> fix32FracBits);
    fix.Frac = static_cast<TW_UINT16>(static_cast<TW_UINT32>(scaled) & fix32FracMask);
    return fix;
}

float Fix32ToFloat(TW_FIX32 value)
{
    float frac = static_cast<float>(value.Frac / fix32Scale);
    return static_cast<float>(frac + static_cast<float>(value.Whole));
}

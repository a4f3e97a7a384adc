// Little-endian reads of the data file's fixed-width fields (the host is little-endian).
#ifndef RUNNER_PLATFORM_BYTEREAD_H
#define RUNNER_PLATFORM_BYTEREAD_H

#include <cstdint>
#include <cstring>

inline int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline int64_t ReadI64(const uint8_t* p)
{
    int64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline float ReadF32(const uint8_t* p)
{
    float v;
    memcpy(&v, p, sizeof v);
    return v;
}

#endif

// The tracer stub handed to plug-in style callers: a C-layout record of entry points that
// forward to a Logging::Tracer. The program's one stub forwards to the inert DummyTracer.
#pragma once

#include <cstdint>

#include "core/common/error.h"

namespace Logging {

class Tracer {
public:
    virtual ~Tracer() = default;
    virtual void TraceText(int32_t level, const char16_t* text) = 0;
    virtual void TraceError(int32_t level, const Common::Error& error) = 0;
    virtual void Flush() = 0;
};

class DummyTracer final : public Tracer {
public:
    void TraceText(int32_t, const char16_t*) override {}
    void TraceError(int32_t, const Common::Error&) override {}
    void Flush() override {}
};

constexpr uint32_t TRACER_STUB_SIGNATURE = 0x62737274;

struct TracerStub {
    void (*AddRef)(TracerStub* me);
    // The count before the release; the last release destroys the stub.
    int64_t (*Release)(TracerStub* me);
    void (*Flush)(TracerStub* me);
    void (*TraceError)(TracerStub* me, int32_t level, const Common::Error* error);
    void (*TraceText)(TracerStub* me, int32_t level, const char16_t* text);
    uint32_t Signature;
    int64_t References;  // atomic
    Tracer* tracer;
    bool OwnsTracer;
};

// The program's stub: one reference, forwarding to the static DummyTracer, which it does not
// own. An exit function destroys it.
TracerStub* GetTracerStub();

}  // namespace Logging

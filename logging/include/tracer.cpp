/*
 * Provides one shared tracer stub: a table of operations with a signature, a reference count and
 * the tracer behind it. Each operation checks the signature before it touches the rest, and the
 * flush and trace operations forward only when ForwardTarget finds a tracer worth calling. The
 * stub starts with one reference and a dummy tracer it does not own, so traces end there.
 */
#include "logging/include/tracer.h"

#include <cstdlib>
#include <typeinfo>

#include "core/common/safe_assert.h"

namespace Logging {

namespace {

constexpr char kSourceFile[] = "logging/include/tracer";

bool CheckStub(const TracerStub* me, unsigned line) {
    return COMMON_SAFE_ASSERT(me && me->Signature == TRACER_STUB_SIGNATURE, kSourceFile, line);
}

// Forwarding stops at the DummyTracer's empty operations (the class is final).
Tracer* ForwardTarget(const TracerStub* me) {
    Tracer* tracer = me->tracer;
    // The null test must come first, because typeid on a dereferenced null pointer throws.
    return tracer == nullptr || typeid(*tracer) == typeid(DummyTracer) ? nullptr : tracer;
}

void DestroyStub(TracerStub* me) {
    if (me->OwnsTracer) delete me->tracer;
    me->tracer = nullptr;
    // With the signature cleared, later calls on this stub stop at CheckStub instead of reaching
    // the tracer.
    me->Signature = 0;
}

void StubAddRef(TracerStub* me) {
    if (!CheckStub(me, 100)) return;
    __atomic_add_fetch(&me->References, 1, __ATOMIC_SEQ_CST);
}

int64_t StubRelease(TracerStub* me) {
    if (!CheckStub(me, 108)) return 0;
    // This yields the count before the decrement, so 1 means the last reference has just gone; the
    // caller gets that earlier count, too.
    const int64_t n = __atomic_fetch_sub(&me->References, 1, __ATOMIC_SEQ_CST);
    COMMON_SAFE_ASSERT(n >= 0, kSourceFile, 111);
    if (n == 1) DestroyStub(me);
    return n;
}

void StubFlush(TracerStub* me) {
    if (!CheckStub(me, 122)) return;
    if (Tracer* tracer = ForwardTarget(me)) tracer->Flush();
}

void StubTraceError(TracerStub* me, int32_t level, const Common::Error* error) {
    if (!CheckStub(me, 130)) return;
    if (Tracer* tracer = ForwardTarget(me)) tracer->TraceError(level, *error);
}

void StubTraceText(TracerStub* me, int32_t level, const char16_t* text) {
    if (!CheckStub(me, 138)) return;
    if (Tracer* tracer = ForwardTarget(me)) tracer->TraceText(level, text);
}

DummyTracer g_dummy_tracer;

TracerStub g_stub = {StubAddRef,    StubRelease,           StubFlush, StubTraceError,
                     StubTraceText, TRACER_STUB_SIGNATURE, 1,         &g_dummy_tracer,
                     false};

// Registered after g_dummy_tracer is built, so it runs before the tracer is destroyed.
struct StubExitStep {
    StubExitStep() {
        std::atexit([] { DestroyStub(&g_stub); });
    }
} g_stub_exit_step;

}  // namespace

TracerStub* GetTracerStub() { return &g_stub; }

}  // namespace Logging

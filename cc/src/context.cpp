// Construction and destruction of the context, where the colour transform
// and the conversion cache are complete types.
#include "context.h"
#include "convert_cache.h"
#include "icm.h"

MCC4_CONTEXT::MCC4_CONTEXT() = default;
MCC4_CONTEXT::~MCC4_CONTEXT() = default;

#pragma once

// The place among the method workers (see httpconn::MethodWorkers) that the calling
// thread holds while it runs a method, -1 outside one. State kept per worker
// is keyed by it: one thread at a time uses a place's.
int currentWorkerPlace();

// The update job (101): 0 once the link was open, 1 when the user gave up opening it.
#pragma once
#include <cstdint>

struct JobBlock;
int32_t TaskUpdate(JobBlock& job);

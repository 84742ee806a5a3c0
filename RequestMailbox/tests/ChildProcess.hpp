#pragma once
// The mailbox tests start their child tests with the shared helper.
#include "TestSupport/ChildProcess.hpp"

#pragma once

// The clipboard core: model types, the central store and its helpers.
#include "ClipCategory.h"
#include "ClipKind.h"
#include "ClipboardItem.h"
#include "ClipboardStore.h"
#include "QAEntry.h"
#include "QARecognition.h"
#include "SidebarSection.h"

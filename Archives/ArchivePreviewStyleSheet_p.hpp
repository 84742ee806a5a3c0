#pragma once
// The archive page's style sheet, placed inline in its <style> element.
#include <string_view>

namespace orvane {

extern const std::string_view archivePreviewStyleSheet;

}  // namespace orvane

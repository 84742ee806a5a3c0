#pragma once
// The bytes of a new, empty Word document (.docx, 1,276 bytes: one empty
// paragraph, default section) and a new, empty Excel workbook (.xlsx, 3,315
// bytes: one empty sheet "Sheet1", Aptos 11 pt), made without a document
// library: Office Open XML parts packed as stored ZIP entries. Every call
// gives the same bytes.
#include <string>

namespace orvane {

namespace BlankDOCX {
std::string data();
}

namespace BlankXLSX {
std::string data();
}

}  // namespace orvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PdfFixtures.h"

#include <cstdio>
#include <vector>

namespace Corvelane::Testing {

// Assembles the PDF in one pass: each object's byte offset is noted just before the object is
// appended, and the offsets then fill the cross-reference table, whose own position follows
// startxref. Readers find objects by these numbers, so any change to the text has to go through
// the same string before the offsets after it are taken.
std::string onePagePdf()
{
    // The closing newline counts towards /Length, 28 bytes here, and puts endstream on a line of
    // its own.
    const std::string content = "1 0.6 0 rg 0 0 420 595 re f\n";
    // An object's number is its index plus one, and references such as "4 0 R" are written by
    // hand, so reordering or inserting objects means renumbering them.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The header is 9 bytes long, so the first offset is 9 and its table entry begins
        // 0000000009.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count is 5 for four objects, because entry 0, the head of the free list, is included.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // A table entry must be exactly 20 bytes, which is why a space precedes the newline; the
        // 21st byte holds snprintf's terminating null.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace Corvelane::Testing

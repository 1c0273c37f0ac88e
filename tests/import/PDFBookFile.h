#pragma once

// A PDF for the import tests, written with its real offsets.

#include "pdf/document/PDFTestFiles.h"

#include <QByteArray>

#include <string>

namespace pw::test {

// pageCount pages of 300 x 400 points, each saying "Page n" in Helvetica;
// bookmarks: "Chapter 1" (1) > "Section 1.1" (2) > "Deep" (3) > "Too deep"
// (4), then "Chapter 5" (5), "Chapter 6" (6) and "No page", which leads back
// to the first when looping.
inline QByteArray MakeBookPDF(int pageCount = 6, bool looping = false)
{
    pw::test::TPDFFileBuilder file;
    std::string kids;
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    const auto page = [](int n) { return std::to_string(10 + n - 1) + " 0 R"; };
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 60 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    file.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pageCount; ++i) {
        file.Object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 3 0 R "
                            ">> >> /Contents " +
                                std::to_string(30 + i) + " 0 R >>");
        file.Stream(30 + i, "0.2 0.4 0.8 rg 20 20 " + std::to_string(20 * (i + 1)) +
                                " 40 re f 0 g BT /F1 24 Tf 40 300 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    }
    file.Object(60, "<< /Type /Outlines /First 61 0 R /Last 67 0 R /Count 7 >>");
    file.Object(61, "<< /Title (Chapter 1) /Parent 60 0 R /Next 65 0 R /First 62 0 R /Last 62 0 R /Dest [" + page(1) +
                        " /Fit] >>");
    file.Object(62,
                "<< /Title (Section 1.1) /Parent 61 0 R /First 63 0 R /Last 63 0 R /Dest [" + page(2) + " /Fit] >>");
    file.Object(63, "<< /Title (Deep) /Parent 62 0 R /First 64 0 R /Last 64 0 R /Dest [" + page(3) + " /Fit] >>");
    file.Object(64, "<< /Title (Too deep) /Parent 63 0 R /Dest [" + page(4) + " /Fit] >>");
    file.Object(65, "<< /Title (Chapter 5) /Parent 60 0 R /Prev 61 0 R /Next 66 0 R /Dest [" + page(5) + " /Fit] >>");
    file.Object(66, "<< /Title (Chapter 6) /Parent 60 0 R /Prev 65 0 R /Next 67 0 R /Dest [" + page(6) + " /Fit] >>");
    // A damaged list may lead back to its start.
    file.Object(67, std::string("<< /Title (No page) /Parent 60 0 R /Prev 66 0 R ") + (looping ? "/Next 61 0 R " : "") +
                        ">>");
    file.Finish("/Root 1 0 R");
    return QByteArray::fromStdString(file.Bytes);
}

} // namespace pw::test

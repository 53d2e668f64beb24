// The text XML reader: the lexer's tokens built into an element tree. Files that start with the
// binary signature go to the binary reader, so both forms are read through one call.
#include <memory>

#include "core/include/file/file.h"
#include "core/xml/binary.h"
#include "core/xml/simple_reader.h"
#include "core/xml/xml.h"
#include "core/xml/xml_lexer.h"

namespace Common {

namespace {

// Reads the attributes and the content of `element`, whose start-tag name was the last token.
// `preserve` is the xml:space state inherited from the parent.
bool BuildXmlTree(XmlTag* element, XmlLexer& lexer, bool preserve, int depth) {
    bool own_preserve = preserve;
    for (;;) {
        const XmlLexer::Token token = lexer.token();
        if (token == XmlLexer::kEmptyClose) {
            lexer.SetPreserve(preserve);
            lexer.Next();
            return true;
        }
        if (token == XmlLexer::kTagClose) break;
        if (token != XmlLexer::kAttribute) return false;
        const std::string name = lexer.name();
        if (element->Attributes.count(name) != 0) return false;
        if (lexer.Next() != XmlLexer::kValueStart) return false;
        lexer.Next();
        std::u16string& value = element->Attributes[name];
        for (; lexer.token() == XmlLexer::kText; lexer.Next()) value += lexer.text();
        if (name == "xml:space" && value == u"preserve") {
            own_preserve = true;
            lexer.SetPreserve(true);
        }
    }

    lexer.Next();
    for (;;) {
        switch (lexer.token()) {
            case XmlLexer::kText:
                element->Text.back() += lexer.text();
                lexer.Next();
                break;
            case XmlLexer::kStartTag: {
                if (depth >= kMaxXmlDepth) return false;
                std::unique_ptr<XmlTag> child(new XmlTag(lexer.name()));
                element->InsertChildAtText(element->Text.end(), child.get());
                XmlTag* const built = child.release();
                lexer.Next();
                // On return the child has set the lexer's flag back to own_preserve.
                if (!BuildXmlTree(built, lexer, own_preserve, depth + 1)) return false;
                break;
            }
            case XmlLexer::kEndTag:
                if (lexer.name() != element->Name) return false;
                if (lexer.Next() != XmlLexer::kTagClose) return false;
                lexer.SetPreserve(preserve);
                lexer.Next();
                return true;
            default:
                return false;
        }
    }
}

}  // namespace

bool LoadXml(XmlTag*& root, si_file& input, int32_t& line, int32_t& column) {
    DeleteXmlTag(root);
    root = nullptr;
    XmlLexer lexer(input);
    bool loaded = false;
    if (lexer.token() == XmlLexer::kStartTag) {
        root = new XmlTag(lexer.name());
        lexer.Next();
        loaded = BuildXmlTree(root, lexer, false, 1) && lexer.token() == XmlLexer::kEndOfInput &&
                 !input.error.Failed();
    } else if (lexer.token() == XmlLexer::kBinary) {
        binary_reader reader(root);
        loaded = ReadBinaryXml(reader, input);
    }
    line = lexer.line();
    column = lexer.column() + 1;
    return loaded;
}

}  // namespace Common

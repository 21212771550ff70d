// Inline Markdown to Pango markup, one line at a time, through cmark: a line that parses as a
// plain paragraph has its inline styles mapped; any other line (a heading, a list item, a
// quote, a fence, raw HTML, a link definition) is shown as written.
#include <cmark.h>

#include <memory>
#include <string_view>

#include "ask/AskLayout.h"

namespace zuroru {

namespace {

// Escapes the characters that are special in Pango markup, where a stray & or < would make the
// whole string fail to parse. Quotes are included because link addresses are placed inside a
// quoted attribute.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A case-sensitive prefix test: rfind with position 0 can match only at the start.
bool linkable(std::string_view url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// Some nodes have no literal, and building a std::string from a null pointer is undefined.
std::string literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? text : "";
}

void render(cmark_node* node, std::string& out);

// Calls render for each child, which calls back here for containers, so nested styles close in the
// right order.
void children(cmark_node* node, std::string& out) {
    for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) render(c, out);
}

void render(cmark_node* node, std::string& out) {
    switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        // Inline HTML is escaped like text, so a tag the answer contains is shown rather than
        // interpreted.
        case CMARK_NODE_HTML_INLINE:
            out += escaped(literal(node));
            break;
        case CMARK_NODE_CODE:
            out += "<tt>" + escaped(literal(node)) + "</tt>";
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += "\n";
            break;
        case CMARK_NODE_EMPH:
            out += "<i>";
            children(node, out);
            out += "</i>";
            break;
        case CMARK_NODE_STRONG:
            out += "<b>";
            children(node, out);
            out += "</b>";
            break;
        case CMARK_NODE_LINK: {
            const char* url = cmark_node_get_url(node);
            if (url && linkable(url)) {
                out += "<a href=\"" + escaped(url) + "\">";
                children(node, out);
                out += "</a>";
            } else {
                // A link with another scheme keeps its label but loses its address.
                children(node, out);
            }
            break;
        }
        default:  // images and anything else: their text
            children(node, out);
    }
}

// Appends one line to out, either with its inline styles mapped or escaped as a whole.
void renderLine(std::string_view line, std::string& out) {
    // Leading and trailing blanks stay as written (cmark would drop them).
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        out += escaped(line);
        return;
    }
    size_t last = line.find_last_not_of(" \t");
    // Parsing without the indent also means that a line starting with four spaces is not taken for
    // an indented code block.
    std::string_view body = line.substr(first, last - first + 1);
    // The document owns its nodes, so block below is valid only while doc lives.
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> doc(
        cmark_parse_document(body.data(), body.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    cmark_node* block = doc ? cmark_node_first_child(doc.get()) : nullptr;
    out += escaped(line.substr(0, first));
    // Only a single paragraph is styled. A line such as "# Title" parses as a heading and keeps
    // its # sign; a link definition leaves no block, and the null check sends it the same way.
    if (block && !cmark_node_next(block) && cmark_node_get_type(block) == CMARK_NODE_PARAGRAPH)
        children(block, out);
    else
        out += escaped(body);
    out += escaped(line.substr(last + 1));
}

}  // namespace

// Each line is parsed alone, so bold opened on one line and closed on the next keeps its
// asterisks. Text ending in a line break gets one last empty pass, which keeps that break.
std::string AskLayout::markup(const std::string& text) {
    std::string out;
    size_t from = 0;
    while (true) {
        size_t end = text.find('\n', from);
        renderLine(std::string_view(text).substr(
                       from, (end == std::string::npos ? text.size() : end) - from),
                   out);
        if (end == std::string::npos) break;
        out += '\n';
        from = end + 1;
    }
    return out;
}

}  // namespace zuroru

/*
 * Holds the page's look as two compile-time strings of CSS, meant to be written into the page as
 * they stand. The first sets its colours as custom properties on the root, and a dark-scheme query
 * redefines them there, so the rules below name a variable and need no dark version of their own.
 * Those rules then style the page frame, the rendered Markdown elements and the front matter and
 * notice boxes, and a last query tightens the layout on narrow windows. The second string adds one
 * rule and uses none of the variables. Neither loads anything: there are no imports or URLs, and
 * fonts are named with generic fallbacks.
 */
#pragma once
// The Markdown page's style sheet: fixed text, nothing depends on the document.
#include <string_view>

namespace orvane {

// The pieces are joined with nothing between them, so each must end where CSS allows the next to
// begin. A colour added to the first root block needs a dark value in the second, or dark pages
// keep the light one. The narrow-window query must stay last: its selectors weigh the same as the
// earlier ones for main and the front matter rows, so only order lets them win. With border-box
// sizing the 920px of main include its side padding, leaving 920 - 2 * 44 = 832px for text. Tables
// are blocks so that wide ones scroll by themselves.
inline constexpr std::string_view markdownPageStyle =
    ":root{color-scheme:light dark;--bg:#fff;--fg:#202124;--muted:#6e7781;--border:#d8dee4;--soft:#f6f8fa;"
    "--accent:#0969da;--quote:#57606a;--notice:#fff8c5;--notice-border:#d4a72c}"
    "@media (prefers-color-scheme: dark){:root{--bg:#17191c;--fg:#e6edf3;--muted:#9da7b1;--border:#363b42;"
    "--soft:#22262b;--accent:#67a7ff;--quote:#a8b3bd;--notice:#332d13;--notice-border:#9e7d16}}"
    "*{box-sizing:border-box}"
    "html,body{margin:0;min-height:100%;background:var(--bg);color:var(--fg)}"
    "body{font:15px/1.62 -apple-system,BlinkMacSystemFont,\"SF Pro Text\",system-ui,sans-serif}"
    "main{max-width:920px;margin:0 auto;padding:30px 44px 64px}"
    ".document-header{display:flex;gap:10px;padding:20px;margin-bottom:28px;border-bottom:1px solid var(--border);"
    "color:var(--muted)}"
    ".file-badge,.section-label{font-size:10px;font-weight:750;letter-spacing:.08em}"
    ".file-badge{color:var(--accent);background:color-mix(in srgb,var(--accent) 12%,transparent);padding:3px 7px;"
    "border-radius:5px}"
    ".file-name{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    "article>:first-child{margin-top:0}"
    "h1,h2,h3,h4,h5,h6{line-height:1.28;margin:1.45em 0 .6em;font-weight:720;scroll-margin-top:1em}"
    "h1{font-size:2em;padding-bottom:.28em;border-bottom:1px solid var(--border)}"
    "h2{font-size:1.52em;padding-bottom:.24em;border-bottom:1px solid var(--border)}"
    "h3{font-size:1.25em}h4{font-size:1.08em}"
    "p{margin:.8em 0}"
    "a{color:var(--accent);text-decoration:none}a:hover{text-decoration:underline}"
    "strong{font-weight:700}del{color:var(--muted)}"
    "ul,ol{padding-left:1.7em}li+li{margin-top:.28em}li>p{margin:.25em 0}"
    "input[type=checkbox]{margin:0 .45em 0 -1.3em;accent-color:var(--accent)}"
    "blockquote{margin:1em 0;padding:.1em 1em;color:var(--quote);border-left:4px solid var(--border)}"
    "code{font:13px/1.5 ui-monospace,\"SFMono-Regular\",Menlo,Consolas,monospace;background:var(--soft);"
    "border-radius:4px;padding:.16em .34em}"
    "pre{overflow:auto;padding:15px 17px;background:var(--soft);border:1px solid var(--border);border-radius:9px;"
    "white-space:pre}"
    "pre code{padding:0;background:none;border-radius:0}"
    "table{display:block;width:max-content;max-width:100%;overflow:auto;border-collapse:collapse;margin:1em 0}"
    "th,td{padding:7px 12px;border:1px solid var(--border);text-align:left}"
    "th{background:var(--soft);font-weight:650}"
    "hr{height:1px;margin:26px 0;background:var(--border);border:0}"
    "img{display:block;max-width:100%;height:auto;margin:1.1em auto;border-radius:8px}"
    ".image-unavailable,.raw-html{color:var(--muted)}"
    ".front-matter{margin:0 0 28px;padding:13px 15px;background:var(--soft);border:1px solid var(--border);"
    "border-radius:10px}"
    ".section-label{color:var(--muted);margin-bottom:8px}"
    ".front-matter dl{display:grid;gap:5px;margin:0}"
    ".front-matter dl>div{display:grid;grid-template-columns:minmax(90px,150px) 1fr;gap:12px}"
    ".front-matter dt{color:var(--muted)}"
    ".front-matter dd{margin:0;overflow-wrap:anywhere}"
    ".notice{margin:0 0 18px;padding:10px 12px;background:var(--notice);border:1px solid var(--notice-border);"
    "border-radius:8px;font-size:13px}"
    ".notice span{color:var(--notice-border);margin-right:5px}"
    "@media (max-width:600px){main{padding:22px 22px 48px}.front-matter dl>div{grid-template-columns:1fr;gap:0}}";

// Added to the style sheet of a page that shows its document as plain text:
// the whole block is set in the code font, as its code is.
inline constexpr std::string_view rawMarkdownStyle =
    ".raw-markdown{font:13px/1.5 ui-monospace,\"SFMono-Regular\",Menlo,Consolas,monospace}";

}  // namespace orvane

/*
 * Holds the archive page's CSS as one string, which the page renderer copies unchanged into the
 * page's style element. Colours that differ between light and dark are custom properties on the
 * root; the dark block redefines only those, so rules using them follow the scheme, while literal
 * colours such as the icon's blues stay the same. The class names have to match the renderer's
 * markup: a rename on one side compiles and just loses the styling. Nothing escapes this text, so
 * it must not contain a closing style tag.
 */
#include "Archives/ArchivePreviewStyleSheet_p.hpp"

namespace orvane {

// The included header declares this constant extern; without that it would be local to this file.
// Rows indent by 13px per depth level: depth 3 gives 39px, and the cap of 8 gives 104px. The table
// layout is fixed, with widths set for the second and third columns by position, so the name
// column takes the rest and long names end in an ellipsis; reordering columns means changing those
// selectors. At 620px and below, the date column's header and cells are hidden by two selectors
// that must stay paired, or the columns would no longer line up.
const std::string_view archivePreviewStyleSheet = R"css(
:root {
  color-scheme: light dark;
  --bg: #f8f9fb; --panel: #fff; --fg: #1e2228; --muted: #68717d; --faint: #8b949e;
  --border: #dce1e7; --row: #f4f7fa; --accent: #1677ff; --accent-soft: #eaf3ff;
  --locked: #b75d00; --locked-soft: #fff1dc; --notice: #fff7cf; --notice-border: #d7b33e;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #15181c; --panel: #1d2126; --fg: #edf1f5; --muted: #a2abb5; --faint: #7f8994;
    --border: #343a42; --row: #242a30; --accent: #68a7ff; --accent-soft: #1b3452;
    --locked: #ffb35c; --locked-soft: #3d2b18; --notice: #332e17; --notice-border: #8e762c;
  }
}
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body {
  background: var(--bg); color: var(--fg);
  font: 13px/1.35 -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif;
}
main { max-width: 940px; margin: 0 auto; padding: 28px 34px 42px; }
.archive-header { display: flex; align-items: center; gap: 14px; margin-bottom: 18px; }
.archive-icon {
  position: relative; flex: none; width: 52px; height: 48px; border-radius: 11px;
  background: linear-gradient(145deg, #73b7ff, #1977ec);
  box-shadow: 0 2px 6px rgba(25, 119, 236, 0.25);
}
.archive-icon::before, .archive-icon::after, .archive-icon span {
  content: ""; position: absolute; left: 12px; right: 12px; height: 4px; border-radius: 2px; background: #fff;
}
.archive-icon::before { top: 13px; }
.archive-icon span { top: 22px; }
.archive-icon::after { top: 31px; }
.heading { min-width: 0; flex: 1; }
h1 {
  margin: 0 0 6px; font-size: 22px; font-weight: 720; line-height: 1.2;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
.badges { display: flex; align-items: center; gap: 6px; min-width: 0; }
.badge {
  flex: none; padding: 2px 7px; border-radius: 6px;
  font-size: 10px; font-weight: 760; letter-spacing: 0.06em;
}
.badge.format { color: var(--accent); background: var(--accent-soft); }
.badge.locked { color: var(--locked); background: var(--locked-soft); }
.summary { color: var(--muted); min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.stats { display: grid; grid-template-columns: 1fr 1fr; gap: 9px; margin-bottom: 14px; }
.stats div {
  display: flex; justify-content: space-between; align-items: baseline; gap: 10px;
  padding: 10px 13px; background: var(--panel); border: 1px solid var(--border); border-radius: 9px;
}
.stats span { color: var(--muted); }
.stats strong { font-weight: 650; font-variant-numeric: tabular-nums; }
.notice {
  margin-bottom: 14px; padding: 9px 12px;
  background: var(--notice); border: 1px solid var(--notice-border); border-radius: 8px;
}
.table-wrap { background: var(--panel); border: 1px solid var(--border); border-radius: 11px; overflow: hidden; }
table { width: 100%; table-layout: fixed; border-collapse: collapse; }
th {
  padding: 8px 12px; text-align: left; font-size: 11px; font-weight: 650;
  color: var(--muted); background: var(--row); border-bottom: 1px solid var(--border);
}
th:nth-child(2) { width: 104px; text-align: right; }
th:nth-child(3) { width: 186px; }
td {
  height: 40px; padding: 0 12px; border-bottom: 1px solid var(--border);
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
tbody tr:last-child td { border-bottom: none; }
tbody tr:hover { background: var(--row); }
td.number, td.date { color: var(--muted); }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
.name-cell {
  display: flex; align-items: center; gap: 8px; min-width: 0;
  padding-left: calc(min(var(--depth), 8) * 13px);
}
.name-stack { display: flex; flex-direction: column; min-width: 0; }
.name-stack span { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.base-name { font-weight: 520; }
.parent { color: var(--faint); font-size: 10px; }
.row-lock { color: var(--locked); font-size: 11px; margin-left: 5px; }
.item-icon { position: relative; flex: none; width: 16px; height: 15px; }
.item-icon.folder { background: #57a6f8; border-radius: 3px; margin-top: 2px; height: 13px; }
.item-icon.folder::before {
  content: ""; position: absolute; left: 0; top: -3px; width: 7px; height: 4px;
  background: #78baff; border-radius: 2px 2px 0 0;
}
.item-icon.file { border: 1px solid var(--faint); border-radius: 2px; width: 13px; margin: 0 1px 0 2px; }
.item-icon.file::after {
  content: ""; position: absolute; right: -1px; top: -1px; width: 4px; height: 4px;
  background: var(--panel); border-left: 1px solid var(--faint); border-bottom: 1px solid var(--faint);
}
.empty-state {
  display: flex; flex-direction: column; align-items: center; justify-content: center; text-align: center;
  min-height: 330px; padding: 30px; background: var(--panel); border: 1px solid var(--border); border-radius: 12px;
}
.large-lock {
  width: 52px; height: 52px; border-radius: 50%; display: flex; align-items: center; justify-content: center;
  background: var(--locked-soft); color: var(--locked); font-size: 28px;
}
.empty-box { width: 44px; height: 38px; border: 2px solid var(--faint); border-radius: 7px; opacity: 0.7; }
.empty-state h2 { margin: 16px 0 6px; font-size: 17px; }
.empty-state p { margin: 0; max-width: 480px; color: var(--muted); }
@media (max-width: 620px) {
  main { padding: 22px 18px 34px; }
  .stats { grid-template-columns: 1fr; }
  th:nth-child(3), td.date { display: none; }
  .archive-icon { transform: scale(0.9); }
}
)css";

}  // namespace orvane

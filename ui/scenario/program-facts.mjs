// What the scenario needs to know of the Windows program, read from its source rather than copied:
// the browser arguments it gives its web view, its page origin, its windows' classes, the tray's
// callback message and the texts of the tray menu's items.

import { readFileSync } from 'node:fs';

const root = new URL('../../', import.meta.url);
const source = (path) => readFileSync(new URL(path, root), 'utf8');

/** @param {string} text @param {RegExp} pattern @param {string} what */
function find(text, pattern, what) {
  const match = pattern.exec(text);
  if (!match) throw new Error(`the program's source no longer names ${what}`);
  return match;
}

/** The arguments as one string, from the wide string literals the constant is joined from. */
export function browserArgumentsFrom(header) {
  const [, literals] = find(header, /kBrowserArguments\s*=\s*((?:\s*L"[^"]*")+)\s*;/, 'its browser arguments');
  return [...literals.matchAll(/L"([^"]*)"/g)]
    .map((m) => m[1])
    .join('')
    .trim();
}

/** The origin the Windows build serves its page from (the `_WIN32` branch of the constant). */
export function windowsPageOriginFrom(header) {
  return find(header, /#ifdef _WIN32[\s\S]*?kPageOrigin\s*=\s*"([^"]+)"/, 'its page origin')[1];
}

/** `WM_APP + n` or a number, as the message's value. */
function messageValue(expression) {
  const match = /^WM_APP\s*\+\s*(\d+)$/.exec(expression.trim());
  return match ? 0x8000 + Number(match[1]) : Number(expression);
}

export function trayFactsFrom(trayCpp) {
  return {
    trayClass: find(trayCpp, /kTrayClass\[\]\s*=\s*L"([^"]+)"/, "the tray window's class")[1],
    trayCallbackMessage: messageValue(find(trayCpp, /kTrayCallback\s*=\s*([^;]+);/, "the tray's callback message")[1]),
    trayIconId: Number(find(trayCpp, /kIconId\s*=\s*(\d+)\s*;/, "the tray icon's id")[1]),
  };
}

/** The tray menu's item texts, in the menu's order (the order they are made in). */
export function trayItemsFrom(trayCpp) {
  const items = [...trayCpp.matchAll(/make_menu_item\([^,]+,\s*"([^"]+)"/g)].map((m) => m[1]);
  if (items.length === 0) throw new Error("the program's source no longer names the tray menu's items");
  return items;
}

export function windowClassFrom(windowCpp) {
  return find(windowCpp, /kWindowClass\[\]\s*=\s*L"([^"]+)"/, "the window's class")[1];
}

export function programFacts() {
  // The classes and the tray's message are shared with the tests that post to the windows.
  const classes = source('src/platform/win32/window_classes.h');
  return {
    browserArguments: browserArgumentsFrom(source('src/platform/win32/webview2/web_view_options.h')),
    pageOrigin: windowsPageOriginFrom(source('src/assets/asset_server.h')),
    windowClass: windowClassFrom(classes),
    ...trayFactsFrom(classes + source('src/platform/win32/win32_tray.cpp')),
    trayItems: trayItemsFrom(source('src/app/tray.cpp')),
  };
}

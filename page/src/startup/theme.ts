// The look: the window's theme (which the web view reports to the page as its colour scheme, so the
// style sheet recolours at once) and the typeface on the root element.
import { shell } from "../host/invoke";

export type Mode = "light" | "dark" | "system";
export type Font = "system" | "inter" | "verdana";

// "system" sets no theme, so the window follows the desktop's own light or dark setting.
export async function applyTheme(mode: Mode): Promise<void> {
  await shell("plugin:window|set_theme", { theme: mode === "system" ? null : mode });
}

// The carried faces each choice needs before it is switched on, so text never reflows twice.
const NEEDED: Record<Font, string[]> = {
  system: [],
  inter: ['1em "Inter Variable"', 'italic 1em "Inter Variable"', '1em "IBM Plex Mono"', 'bold 1em "IBM Plex Mono"'],
  verdana: ['1em "IBM Plex Mono"', 'bold 1em "IBM Plex Mono"'],
};

export async function applyFont(font: Font): Promise<void> {
  await Promise.all((NEEDED[font] ?? []).map((face) => document.fonts.load(face)));
  document.documentElement.dataset.font = font;
}

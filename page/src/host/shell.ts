// The shell's facilities that the page may call. Positions and sizes are answered in physical pixels;
// set_size and set_position take CSS pixels unless `unit` is "physical".
import type { None } from "./commands";

export type Position = { x: number; y: number };
export type Size = { width: number; height: number };
export type Monitor = {
  name: string | null;
  position: Position;
  size: Size;
  work_area: { position: Position; size: Size };
  scale_factor: number;
};
type Unit = { unit?: "logical" | "physical" };

export type Facilities = {
  "plugin:window|show": { args: None; result: null };
  "plugin:window|set_size": { args: Size & Unit; result: null };
  "plugin:window|set_position": { args: Position & Unit; result: null };
  "plugin:window|maximize": { args: None; result: null };
  "plugin:window|set_theme": { args: { theme: "light" | "dark" | null }; result: null };
  "plugin:window|theme": { args: None; result: "light" | "dark" };
  "plugin:window|is_visible": { args: None; result: boolean };
  "plugin:window|is_minimized": { args: None; result: boolean };
  "plugin:window|is_maximized": { args: None; result: boolean };
  "plugin:window|is_fullscreen": { args: None; result: boolean };
  "plugin:window|is_focused": { args: None; result: boolean };
  "plugin:window|is_decorated": { args: None; result: boolean };
  "plugin:window|is_resizable": { args: None; result: boolean };
  "plugin:window|is_closable": { args: None; result: boolean };
  "plugin:window|is_minimizable": { args: None; result: boolean };
  "plugin:window|is_maximizable": { args: None; result: boolean };
  "plugin:window|is_enabled": { args: None; result: boolean };
  "plugin:window|is_always_on_top": { args: None; result: boolean };
  "plugin:window|title": { args: None; result: string };
  "plugin:window|scale_factor": { args: None; result: number };
  "plugin:window|outer_position": { args: None; result: Position };
  "plugin:window|inner_position": { args: None; result: Position };
  "plugin:window|inner_size": { args: None; result: Size };
  "plugin:window|outer_size": { args: None; result: Size };
  "plugin:window|current_monitor": { args: None; result: Monitor | null };
  "plugin:window|primary_monitor": { args: None; result: Monitor | null };
  "plugin:window|available_monitors": { args: None; result: Monitor[] };
  "plugin:window|cursor_position": { args: None; result: Position };
  "plugin:path|downloads": { args: None; result: string };
  "plugin:path|documents": { args: None; result: string };
  "plugin:app|name": { args: None; result: string };
  "plugin:app|version": { args: None; result: string };
  "plugin:app|identifier": { args: None; result: string };
  "plugin:app|shell_version": { args: None; result: string };
};

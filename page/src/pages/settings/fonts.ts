// The typefaces each system offers, in the words the settings page shows: lead words, the face's name
// in emphasis, and trailing words.
import type { Platform } from "../../platform";
import type { Font } from "../../startup/theme";

export type FontChoice = { value: Font; lead: string; name: string; trail: string };

const INTER: FontChoice = {
  value: "inter",
  lead: "",
  name: "Inter",
  trail: ", by Rasmus Andersson, made for screens and the same on every system",
};

export function fontChoices(platform: Platform): FontChoice[] {
  switch (platform) {
    case "Windows":
      return [
        { value: "system", lead: "", name: "Segoe UI", trail: ", from Microsoft, the system font" },
        INTER,
        { value: "verdana", lead: "", name: "Verdana", trail: ", vibing Windows XP" },
      ];
    case "macOS":
      return [
        { value: "system", lead: "", name: "San Francisco", trail: ", from Apple, the system font" },
        INTER,
        { value: "verdana", lead: "", name: "Verdana", trail: ", vibing Windows XP" },
      ];
    case "Linux":
      return [{ value: "system", lead: "System font", name: "", trail: "" }, INTER];
  }
}

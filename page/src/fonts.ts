// The carried faces: Inter for the body, IBM Plex Mono for fixed-width text, Jura for the product's
// name. The browser fetches a face only when text needs it, so the system-font choice costs nothing.
import "@fontsource-variable/inter/wght.css";
import "@fontsource-variable/inter/wght-italic.css";
import "@fontsource/ibm-plex-mono/400.css";
import "@fontsource/ibm-plex-mono/400-italic.css";
import "@fontsource/ibm-plex-mono/700.css";
import "@fontsource/ibm-plex-mono/700-italic.css";
import "@fontsource-variable/jura/wght.css";

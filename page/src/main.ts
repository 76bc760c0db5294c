import { mount } from "svelte";
import App from "./App.svelte";
import { config } from "./config";
import { logLine } from "./host/log";
import { suppressContextMenu } from "./startup/contextMenu";
import { followEditMenu } from "./startup/editMenu";
import { answerMenu } from "./startup/menu";
import { runStartup } from "./startup/sequence";
import { takeTransferArrivals } from "./startup/transferArrivals.svelte";
import { incoming } from "./stores/incoming.svelte";
import "./fonts";
import "./style.css";

document.title = config.name;
suppressContextMenu();
mount(App, { target: document.getElementById("app")! });
// Listening before the first poll, so the files and links this copy was started with reach the bar.
takeTransferArrivals();
// The engine's ready event answers the host's init: polling starts before anything else waits.
incoming.start();
answerMenu();
followEditMenu();
runStartup().catch((error) => logLine(`startup: ${error}`));

import { mount } from "svelte";
import App from "./App.svelte";
import { config } from "./config";
import "./style.css";

document.title = config.name;

mount(App, { target: document.getElementById("app")! });

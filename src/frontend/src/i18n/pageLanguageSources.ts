import type { AppSettings, Result } from "../bindings";
import { binding } from "../bridge/binding";
import { osLocale } from "../bridge/framework";
import type { LanguageSources } from "./sync";

export const pageLanguageSources: LanguageSources = {
  getAppSettings: () => binding<Result<AppSettings, string>>("getAppSettings")(),
  osLocale,
};

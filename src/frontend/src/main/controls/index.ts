export { SettingRow, type SettingRowProps } from "./SettingRow";
export { SettingsGroup, useInGroup } from "./SettingsGroup";
export { ToggleSwitch, Spinner, type ToggleSwitchProps } from "./ToggleSwitch";
export { Dropdown, type DropdownOption, type DropdownProps } from "./Dropdown";
export { Slider, type SliderProps } from "./Slider";
export { ResetButton } from "./ResetButton";
export { InfoTooltip } from "./Tooltip";

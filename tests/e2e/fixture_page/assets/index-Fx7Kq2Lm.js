document.querySelector("#app").textContent = "Talvo Pomodoro fixture page";

# bash completion for sdtfit, ordavin and borvane                      -*- shell-script -*-
# Installed as share/bash-completion/completions/{sdtfit,ordavin,borvane}.

# What sdtfit takes first: an analysis (its PROGRAM), or a command that names one next.
_sdtfit_programs="rating conditions"
_sdtfit_commands="compare metad"
_sdtfit_options="--equal --unequal --details --json --csv --summary --models --pad --pairs --bootstrap --seed --help --version"
# Options that take a value, each with the values to offer (a pattern: one line per option):
#   [--model]="ev uv"
declare -gA _sdtfit_option_values=(
    [--model]="ev uv dpsd mixture 2ht 2ht-equal"
)

# Data files: *.in (NAME.rating.in and NAME.conditions.in among them), folders, and any file
# when the folder holds no .in file.
_sdtfit_data_files()
{
    _filedir in
    [[ ${#COMPREPLY[@]} -gt 0 ]] || _filedir
}

_sdtfit()
{
    local cur prev words cword
    _init_completion || return

    if [[ -n $prev && -v _sdtfit_option_values[$prev] ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_sdtfit_option_values[$prev]}" -- "$cur")
        return
    fi
    if [[ $cur == -?* ]]; then
        local options=$_sdtfit_options
        [[ ${#_sdtfit_option_values[@]} -gt 0 ]] && options+=" ${!_sdtfit_option_values[*]}"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    # The words before this one that are neither options nor their values.
    local i positional=()
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -?* ]] && continue
        [[ -n ${words[i - 1]} && -v _sdtfit_option_values[${words[i - 1]}] ]] && continue
        positional+=("${words[i]}")
    done
    if [[ ${#positional[@]} -eq 0 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_sdtfit_programs $_sdtfit_commands" -- "$cur")
    elif [[ ${#positional[@]} -eq 1 && ${positional[0]} == compare ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_sdtfit_programs" -- "$cur")
    else
        _sdtfit_data_files
    fi
} && complete -F _sdtfit sdtfit

# ordavin [FILE], borvane [FILE]
_sdtfit_window()
{
    local cur prev words cword
    _init_completion || return
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
    else
        _sdtfit_data_files
    fi
} && complete -F _sdtfit_window ordavin borvane

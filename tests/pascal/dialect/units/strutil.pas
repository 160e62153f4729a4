unit StrUtil;

function Bracket(const S: string): string;
begin
  Result := '[' + S + ']';
end;

end.
